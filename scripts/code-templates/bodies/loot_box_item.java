package {{PACKAGE}};

import net.minecraft.core.particles.ParticleType;
import net.minecraft.core.particles.SimpleParticleType;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.core.registries.Registries;
import net.minecraft.resources.ResourceKey;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.sounds.SoundEvents;
import net.minecraft.sounds.SoundSource;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.storage.loot.LootParams;
import net.minecraft.world.level.storage.loot.LootTable;
import net.minecraft.world.level.storage.loot.parameters.LootContextParamSets;
import net.minecraft.world.level.storage.loot.parameters.LootContextParams;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickItem(PlayerInteractEvent.RightClickItem event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (player.level() instanceof ServerLevel serverLevel) {
            ResourceLocation tableKey = ResourceLocation.tryParse({{LOOTTABLE}});
            if (tableKey == null) {
                return;
            }
            LootTable table = serverLevel.getServer().reloadableRegistries().getLootTable(ResourceKey.create(Registries.LOOT_TABLE, tableKey));
            if (table == LootTable.EMPTY) {
                return;
            }
            LootParams params = new LootParams.Builder(serverLevel)
                    .withParameter(LootContextParams.ORIGIN, player.position())
                    .withParameter(LootContextParams.THIS_ENTITY, player)
                    .withLuck(player.getLuck())
                    .create(LootContextParamSets.GIFT);
            int rolls = {{ROLLS}};
            for (int i = 0; i < rolls; i++) {
                for (ItemStack loot : table.getRandomItems(params)) {
                    if (!player.getInventory().add(loot)) {
                        player.drop(loot, false);
                    }
                }
            }
            if (!player.getAbilities().instabuild) {
                stack.shrink(1);
            }
            ResourceLocation particleKey = ResourceLocation.tryParse({{PARTICLE}});
            ParticleType<?> particle = particleKey == null ? null : @regGet(BuiltInRegistries.PARTICLE_TYPE, particleKey);
            if (particle instanceof SimpleParticleType simple) {
                serverLevel.sendParticles(simple, player.getX(), player.getY() + 1.0, player.getZ(), 30, 0.5, 0.7, 0.5, 0.2);
            }
            serverLevel.playSound(null, player.blockPosition(), SoundEvents.CHEST_OPEN, SoundSource.PLAYERS, 1.0F, 1.0F);
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}

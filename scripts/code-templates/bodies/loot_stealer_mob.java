package {{PACKAGE}};

import java.util.ArrayList;
import java.util.List;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.player.Inventory;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingIncomingDamageEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onIncomingDamage(LivingIncomingDamageEvent event) {
        if (!(event.getEntity() instanceof Player player) || !(player.level() instanceof ServerLevel)) {
            return;
        }
        if (!(event.getSource().getEntity() instanceof LivingEntity attacker)
                || !BuiltInRegistries.ENTITY_TYPE.getKey(attacker.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        if (player.getRandom().nextInt(100) >= {{STEALCHANCE}}) {
            return;
        }
        Inventory inventory = player.getInventory();
        int slot = @selectedSlot(player);
        if ({{RANDOMSLOT}}) {
            List<Integer> filled = new ArrayList<>();
            for (int i = 0; i < inventory.getContainerSize(); i++) {
                if (!inventory.getItem(i).isEmpty()) {
                    filled.add(i);
                }
            }
            if (filled.isEmpty()) {
                return;
            }
            slot = filled.get(player.getRandom().nextInt(filled.size()));
        }
        ItemStack stolen = inventory.getItem(slot);
        if (stolen.isEmpty()) {
            return;
        }
        inventory.setItem(slot, ItemStack.EMPTY);
        player.drop(stolen, true);
    }
}

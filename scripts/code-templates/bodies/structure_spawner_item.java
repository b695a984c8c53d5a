package {{PACKAGE}};

import java.util.Optional;
import net.minecraft.core.BlockPos;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.InteractionResult;
import net.minecraft.world.entity.player.Player;
import net.minecraft.world.item.ItemStack;
import net.minecraft.world.level.levelgen.structure.templatesystem.BlockIgnoreProcessor;
import net.minecraft.world.level.levelgen.structure.templatesystem.StructurePlaceSettings;
import net.minecraft.world.level.levelgen.structure.templatesystem.StructureTemplate;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.player.PlayerInteractEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onRightClickBlock(PlayerInteractEvent.RightClickBlock event) {
        Player player = event.getEntity();
        ItemStack stack = event.getItemStack();
        if (!BuiltInRegistries.ITEM.getKey(stack.getItem()).toString().equals({{ITEM}})) {
            return;
        }
        if (event.getLevel() instanceof ServerLevel serverLevel) {
            ResourceLocation structureKey = ResourceLocation.tryParse({{STRUCTURE}});
            Optional<StructureTemplate> structure = structureKey == null ? Optional.empty() : serverLevel.getStructureManager().get(structureKey);
            if (structure.isEmpty()) {
                return;
            }
            StructurePlaceSettings settings = new StructurePlaceSettings();
            if (!{{CLEARAIR}}) {
                // Leaving the template's air out keeps the terrain it would otherwise carve away.
                settings.addProcessor(BlockIgnoreProcessor.STRUCTURE_AND_AIR);
            }
            BlockPos origin = event.getPos().above();
            structure.get().placeInWorld(serverLevel, origin, origin, settings, serverLevel.getRandom(), 3);
            if ({{CONSUMEITEM}} && !player.getAbilities().instabuild) {
                stack.shrink(1);
            }
        }
        event.setCancellationResult(InteractionResult.SUCCESS);
        event.setCanceled(true);
    }
}
